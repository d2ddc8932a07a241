local n, total, most, perms = 9, 0, 0, 0
local p, q = {}, {}
for i = 1, n do
  p[i] = i - 1
end
while true do
  perms = perms + 1
  for i = 1, n do
    q[i] = p[i]
  end
  local f = 0
  while q[1] ~= 0 do
    local i, j = 1, q[1] + 1
    while i < j do
      local t = q[i]
      q[i] = q[j]
      q[j] = t
      i = i + 1
      j = j - 1
    end
    f = f + 1
  end
  total = total + f
  if f > most then
    most = f
  end
  local i = n - 1
  while i >= 1 do
    if p[i] < p[i + 1] then
      break
    end
    i = i - 1
  end
  if i < 1 then
    break
  end
  local j = n
  while p[j] < p[i] do
    j = j - 1
  end
  local t = p[i]
  p[i] = p[j]
  p[j] = t
  local k = n
  i = i + 1
  while i < k do
    t = p[i]
    p[i] = p[k]
    p[k] = t
    i = i + 1
    k = k - 1
  end
end
print(total * 100 + most + perms)
