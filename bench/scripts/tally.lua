local n, m, x, check = 20000, 256, 1, 0
local a, b, cnt = {}, {}, {}
for round = 1, 150 do
  for i = 1, m do
    cnt[i] = 0
  end
  for i = 1, n do
    x = (x * 75 + 74) % 65537
    local v = x % m
    a[i] = v
    cnt[v + 1] = cnt[v + 1] + 1
  end
  for i = 2, m do
    cnt[i] = cnt[i] + cnt[i - 1]
  end
  for i = n, 1, -1 do
    local v = a[i]
    cnt[v + 1] = cnt[v + 1] - 1
    b[cnt[v + 1] + 1] = v
  end
  for i = 2, n do
    if b[i] < b[i - 1] then
      print(-1)
      return
    end
    if b[i] ~= b[i - 1] then
      check = (check + (i - 1) * b[i]) % 1000003
    end
  end
end
print(check)
