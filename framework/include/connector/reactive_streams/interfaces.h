#pragma once
// The stream interfaces of Part 1.110.
#include "connector/reactive_streams/processor.h"
#include "connector/reactive_streams/publisher.h"
#include "connector/reactive_streams/subscriber.h"
#include "connector/reactive_streams/subscription.h"
