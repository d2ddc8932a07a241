local n, below, front, seen = 10, 0, 0, 0
local a, c = {}, {}
for i = 1, n do
  a[i] = i - 1
  c[i] = 0
end
local i = 1
while i < n do
  local p = i + 1
  if c[p] < i then
    local k
    if i % 2 == 1 then
      k = c[p] + 1
    else
      k = 1
    end
    local t = a[k]
    a[k] = a[p]
    a[p] = t
    if a[1] < a[n] then
      below = below + 1
    end
    if a[1] == 0 then
      front = front + a[2]
    end
    seen = seen + 1
    c[p] = c[p] + 1
    i = 1
  else
    c[p] = 0
    i = i + 1
  end
end
print(seen * 3 + below * 2 + front)
