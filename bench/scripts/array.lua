local n = 2000000
local a = {}
for i = 1, n do
  a[i] = (i - 1) % 1000
end
local s = 0
for i = 1, n do
  s = s + a[i]
end
print(s)
