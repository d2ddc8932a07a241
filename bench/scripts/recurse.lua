-- Lua 5.4 has bit operators; LuaJIT has the bit library instead.
local source
if bit then
  source = [[
    local band = bit.band
    local function walk(n, depth)
      if depth == 0 then return band(n, 255) end
      local a = n * 3 + 1
      local b = a % 17
      local c = walk(band(a, 65535), depth - 1)
      local d = walk(band(b + c, 65535), depth - 1)
      return band(a + b + c + d, 65535)
    end
    local s = 0
    for i = 1, 4 do s = s + walk(i, 22) end
    return s
  ]]
else
  source = [[
    local function walk(n, depth)
      if depth == 0 then return n & 255 end
      local a = n * 3 + 1
      local b = a % 17
      local c = walk(a & 65535, depth - 1)
      local d = walk((b + c) & 65535, depth - 1)
      return (a + b + c + d) & 65535
    end
    local s = 0
    for i = 1, 4 do s = s + walk(i, 22) end
    return s
  ]]
end
print(string.format("%d", load(source)()))
