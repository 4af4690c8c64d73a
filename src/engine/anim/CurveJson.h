#pragma once
// The curve and gradient JSON helpers live in the assets facility, where template fields and clips
// both read them; this header keeps the anim facility's include path for them.

#include "engine/assets/CurveJson.h"
