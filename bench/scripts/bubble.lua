local n, x, swaps, check = 2000, 7, 0, 0
local a = {}
for round = 1, 3 do
  for i = 1, n do
    x = (x * 1103 + 12345) % 65536
    a[i] = x % 5000
  end
  for i = n, 2, -1 do
    for j = 1, i - 1 do
      if a[j] > a[j + 1] then
        local t = a[j]
        a[j] = a[j + 1]
        a[j + 1] = t
        swaps = swaps + 1
      end
    end
  end
  for i = 2, n do
    if a[i - 1] > a[i] then
      print(-1)
      return
    end
    check = (check * 31 + a[i]) % 1000003
  end
end
print(swaps + check)
