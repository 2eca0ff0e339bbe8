// The platform layer, all of it.
#pragma once

#include "kit/app.h"
#include "kit/command.h"
#include "kit/console.h"
#include "kit/event.h"
#include "kit/exception.h"
#include "kit/file.h"
#include "kit/font.h"
#include "kit/geometry.h"
#include "kit/image.h"
#include "kit/image_port.h"
#include "kit/port.h"
#include "kit/prefs.h"
#include "kit/recording_port.h"
#include "kit/resource.h"
#include "kit/value.h"
#include "kit/window.h"
