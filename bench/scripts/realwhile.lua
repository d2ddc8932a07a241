local s, n = 0.0, 0
for k = 1, 1200 do
  local x = k * 0.001
  local y = 1.5
  while x < 900.0 and y > 0.25 do
    x = x * 1.00005 + 0.0125
    y = y - x * 0.0000004
    s = s + x * y - 0.5
    n = n + 1
  end
end
print(string.format("%d", n + math.floor(s / 1000.0)))
