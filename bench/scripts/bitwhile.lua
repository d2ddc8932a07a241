-- Lua 5.4 has bit operators; LuaJIT has the bit library instead.
local source
if bit then
  source = [[
    local band, bxor, lshift, rshift = bit.band, bit.bxor, bit.lshift, bit.rshift
    local n, total, h = 0, 0, 0
    while n ~= 1500000 do
      local v = bxor(n, lshift(n, 3))
      local bits = 0
      while v ~= 0 do
        bits = bits + band(v, 1)
        v = rshift(v, 1)
      end
      h = bxor(bxor(lshift(h, 1), rshift(h, 7)), bits)
      h = band(h, 16777215)
      total = total + bits
      n = n + 1
    end
    return total + h
  ]]
else
  source = [[
    local n, total, h = 0, 0, 0
    while n ~= 1500000 do
      local v = n ~ (n << 3)
      local bits = 0
      while v ~= 0 do
        bits = bits + (v & 1)
        v = v >> 1
      end
      h = (h << 1) ~ (h >> 7) ~ bits
      h = h & 16777215
      total = total + bits
      n = n + 1
    end
    return total + h
  ]]
end
print(string.format("%d", load(source)()))
