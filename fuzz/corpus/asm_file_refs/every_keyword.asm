ASM Doll LEVEL 2
	SRF head
Head: SRF gone
ADD hat
PAINT RGB 1 2 3
PAINT 64 64 skin
PAINT wood.JPG
PAINT rgb
