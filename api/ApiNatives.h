#pragma once
// The C++ classes that handle the natives of the script API library.

#include "api/events/EventClass.h"
#include "api/events/EventDispatcherClass.h"
#include "api/events/EventDispatcherObject.h"
#include "api/events/EventObject.h"
#include "api/events/KeyboardEventClass.h"
#include "api/events/KeyboardEventObject.h"
#include "api/events/SoftKeyboardEventClass.h"
#include "api/events/SoftKeyboardEventObject.h"
#include "api/events/TextEventClass.h"
#include "api/events/TextEventObject.h"
#include "api/system/MessageChannelClass.h"
#include "api/system/MessageChannelObject.h"
#include "api/system/WorkerClass.h"
#include "api/system/WorkerDomainClass.h"
#include "api/system/WorkerDomainObject.h"
#include "api/system/WorkerObject.h"
