SRF ../../etc/passwd
ADD a/b
PAINT .hidden
