local a, b, before, same = "apple", "apricot", 0, 0
local s
for i = 1, 6000000 do
  if i % 3 == 0 then
    s = a .. "x"
  else
    s = b .. "y"
  end
  if s < "apq" then
    before = before + 1
  end
  if s == "applex" then
    same = same + 1
  end
end
print(before * 10 + same)
