local floor = math.floor
local s = 0
for i = 1, 3000000 do
  local n = i
  while n > 0 do
    s = s + n % 10
    n = floor(n / 10)
  end
  s = (s + (i % 7) * (i % 1000)) % 1000003
end
for i = 1, 600000 do
  local a = i * 7 + 3
  local b = 1000003 % i + 1
  while b ~= 0 do
    local t = a % b
    a = b
    b = t
  end
  s = (s + a) % 1000003
end
print(string.format("%d", s))
