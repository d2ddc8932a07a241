// Speech balloons are drawn by their own module; until it lands a frame draws none.
#include "scene/Scene.h"

void CScene::RenderBalloons(bool, bool) {}
