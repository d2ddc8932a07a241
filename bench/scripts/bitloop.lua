-- Lua 5.4 has bit operators; LuaJIT has the bit library instead.
local source
if bit then
  source = [[
    local band, bxor, lshift, rshift = bit.band, bit.bxor, bit.lshift, bit.rshift
    local x, n, c = 12345, 0, 0
    while n < 15000000 do
      x = bxor(x, band(lshift(x, 7), 2147483647))
      x = bxor(x, rshift(x, 9))
      x = bxor(x, band(lshift(x, 13), 2147483647))
      c = c + band(x, 1)
      n = n + 1
    end
    return band(x, 65535) + c
  ]]
else
  source = [[
    local x, n, c = 12345, 0, 0
    while n < 15000000 do
      x = x ~ ((x << 7) & 2147483647)
      x = x ~ (x >> 9)
      x = x ~ ((x << 13) & 2147483647)
      c = c + (x & 1)
      n = n + 1
    end
    return (x & 65535) + c
  ]]
end
print(string.format("%d", load(source)()))
