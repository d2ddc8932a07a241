local x = 0.0
for r = 1, 8 do
  for i = 1, 4000 do
    local y = i * 0.5
    for j = 1, 2500 do
      x = x + y * 0.25 - j * 0.125
    end
  end
end
print(string.format("%d", x / 1000))
