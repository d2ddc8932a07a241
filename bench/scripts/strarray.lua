local words = {}
local alpha = "abcdefghijklmnopqrstuvwxyz"
for i = 0, 63 do
  local w = ""
  for j = 0, i % 7 + 2 do
    w = w .. alpha:sub((i * 7 + j * 3) % 26 + 1, (i * 7 + j * 3) % 26 + 1)
  end
  words[i] = w
end
local n, total = 0, 0
for i = 1, 4000000 do
  local w = words[i % 64]
  if w < words[(i * 5) % 64] then
    n = n + #w
  else
    total = total + string.byte(w)
  end
  if #(w .. words[i % 13]) > 12 then
    n = n + 1
  end
end
print(string.format("%d", (n % 100000) * 10000 + total % 10000))
