#pragma once

// A processor is one stage of a stream: a subscriber towards its upstream and
// a publisher towards its downstream. Its layout is shared with other
// libraries, hence the plain multiple inheritance below.

#include "connector/detail/visibility.h"
#include "connector/reactive_streams/publisher.h"
#include "connector/reactive_streams/subscriber.h"

namespace connector::reactive_streams {

// No slots of its own.
class CONNECTOR_VISIBLE Processor : public Subscriber, public Publisher {
 public:
  ~Processor() override = default;
};

// Plain (non-virtual) inheritance of its three bases: a processor object
// carries two Subscriber and two Publisher base parts; the most derived class
// implements every slot once.
template <typename T, typename U>
class CONNECTOR_VISIBLE ProcessorAPI : public SubscriberAPI<T>,
                                       public PublisherAPI<U>,
                                       public Processor {
 public:
  ~ProcessorAPI() override = default;
};

}  // namespace connector::reactive_streams
