local Node = {}
Node.__index = Node

local function make(d)
  local n = setmetatable({}, Node)
  if d > 0 then
    n.left = make(d - 1)
    n.right = make(d - 1)
  end
  return n
end

local function check(n)
  if n.left == nil then return 1 end
  return 1 + check(n.left) + check(n.right)
end

local total = 0
for i = 1, 12 do
  total = total + check(make(16))
end
print(total)
