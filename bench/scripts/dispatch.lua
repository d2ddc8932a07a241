local Shape = {}
Shape.__index = Shape
function Shape.new(class) return setmetatable({size = 0}, class) end
function Shape:weight() return self.size end
function Shape:grow(k) self.size = self.size + k; return self.size end

local function derive(parent)
  local class = setmetatable({}, {__index = parent})
  class.__index = class
  return class
end
local Square, Circle = derive(Shape), derive(Shape)
local Cube = derive(Square)
function Square:weight() return self.size * 2 end
function Circle:weight() return self.size * 3 end
function Cube:weight() return Square.weight(self) + 1 end

local shapes = {[0] = Shape.new(Shape), Shape.new(Square), Shape.new(Circle), Shape.new(Cube)}
for i = 0, 3 do
  shapes[i].size = i + 1
end
local total = 0
for i = 1, 12000000 do
  local o = shapes[i % 4]
  total = total + o:weight()
  if i % 10000 == 0 then
    o:grow(1)
  end
end
print(total)
