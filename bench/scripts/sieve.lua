local n, count = 2000000, 0
local flags = {}
for i = 2, n do
  flags[i] = true
end
for i = 2, n do
  if flags[i] then
    count = count + 1
    local j = i + i
    while j <= n do
      flags[j] = false
      j = j + i
    end
  end
end
print(count)
