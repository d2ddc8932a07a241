local s = 0
for i = 1, 200000000 do
  s = s + 3
end
print(s)
