#pragma once
// The stream interfaces.
#include "connector/reactive_streams/processor.h"
#include "connector/reactive_streams/publisher.h"
#include "connector/reactive_streams/subscriber.h"
#include "connector/reactive_streams/subscription.h"
