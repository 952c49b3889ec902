#pragma once
// The Windows-1252 conversions live with the graphics, beside the fonts that
// draw the text.
#include "platform/graphics/Cp1252.h"
