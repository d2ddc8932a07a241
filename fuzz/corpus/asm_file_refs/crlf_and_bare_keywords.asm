srf
add
paint
SRF a b c
