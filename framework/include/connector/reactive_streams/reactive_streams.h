#pragma once

// Umbrella header: every stream header.

#include "connector/reactive_streams/callback_subscriber.h"
#include "connector/reactive_streams/cancellers.h"
#include "connector/reactive_streams/interfaces.h"
#include "connector/reactive_streams/one_shot_publisher.h"
#include "connector/reactive_streams/reducing_subscriber.h"
#include "connector/reactive_streams/stream_state.h"
#include "connector/reactive_streams/transform_processor.h"
