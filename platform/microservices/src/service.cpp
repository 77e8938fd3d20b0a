// References, registration handles and events: thin views on a
// ServiceRegistrationPrivate.
#include <algorithm>
#include <stdexcept>

#include "core.h"
#include "us/usServiceEvent.h"
#include "us/usServiceReference.h"
#include "us/usServiceRegistration.h"

namespace us {

using detail::CoreContext;

// The interface id is stored as given and not checked against the registration. It may be empty,
// as in the references that ServiceRegistrationBase::operator< builds.
ServiceReferenceBase::ServiceReferenceBase(std::shared_ptr<detail::ServiceRegistrationPrivate> d,
                                           std::string interfaceId)
    : d_(std::move(d)), interfaceId_(std::move(interfaceId)) {}

ServiceReferenceBase& ServiceReferenceBase::operator=(std::nullptr_t) {
  d_.reset();
  interfaceId_.clear();
  return *this;
}

// Keys are lowered before the search because the property set holds them in lower case. An empty
// reference and an absent key both give an empty Any, so the caller cannot tell them apart.
Any ServiceReferenceBase::GetProperty(const std::string& key) const {
  if (!d_) return {};
  // Held while the value is copied: SetProperties may replace them meanwhile.
  const auto properties = d_->properties();
  const Any* value = properties->find(detail::toLower(key));
  return value ? *value : Any();
}

// Appends to `keys` without clearing it, so names already in the vector stay.
void ServiceReferenceBase::GetPropertyKeys(std::vector<std::string>& keys) const {
  if (!d_) return;
  const auto properties = d_->properties();
  for (const auto& entry : properties->values()) keys.push_back(entry.first);
}

std::vector<std::string> ServiceReferenceBase::GetPropertyKeys() const {
  std::vector<std::string> keys;
  GetPropertyKeys(keys);
  return keys;
}

// The reference holds the registration but only a weak link to the registry, hence the lock() and
// the null result once the registry is gone. A service that is still Unregistering yields its
// bundle. This takes the non-recursive registry mutex, so it must not be called with that mutex
// held.
Bundle* ServiceReferenceBase::GetBundle() const {
  if (!d_) return nullptr;
  auto core = d_->core.lock();
  if (!core) return nullptr;
  std::lock_guard<std::mutex> lock(core->mutex);
  if (d_->state == detail::ServiceRegistrationPrivate::State::Unregistered) return nullptr;
  return d_->bundle->bundle;
}

std::vector<Bundle*> ServiceReferenceBase::GetUsingBundles() const {
  std::vector<Bundle*> bundles;
  if (!d_) return bundles;
  auto core = d_->core.lock();
  if (!core) return bundles;
  std::lock_guard<std::mutex> lock(core->mutex);
  for (const auto& [bundle, usage] : d_->usages) {
    // A usage record can be present with a count of zero, and such a bundle is not reported as a
    // user.
    if (usage.count > 0) bundles.push_back(bundle->bundle);
  }
  return bundles;
}

std::string ServiceReferenceBase::GetInterfaceId() const { return interfaceId_; }

bool ServiceReferenceBase::IsConvertibleTo(const std::string& interfaceId) const {
  return d_ && std::find(d_->interfaces.begin(), d_->interfaces.end(), interfaceId) !=
                   d_->interfaces.end();
}

// The greater reference is the preferred one: higher ranking first, then the lower id, meaning the
// older service. With ranking 0 for ids 3 and 7, 7 < 3 holds; id 9 with ranking 5 is greater than
// both. An empty reference sorts before any bound one.
bool ServiceReferenceBase::operator<(const ServiceReferenceBase& reference) const {
  if (!d_ || !reference.d_) return !d_ && reference.d_;
  // Each ranking is loaded once, so the inequality test and the comparison see the same numbers
  // even if a ranking changes meanwhile.
  const int mine = d_->ranking.load();
  const int theirs = reference.d_->ranking.load();
  if (mine != theirs) return mine < theirs;
  return d_->id > reference.d_->id;
}

// Identity of the registration decides, not the interface id: two references to one service under
// different interfaces are equal. Hash() uses the same pointer and must stay in step.
bool ServiceReferenceBase::operator==(const ServiceReferenceBase& reference) const {
  return d_ == reference.d_;
}

std::size_t ServiceReferenceBase::Hash() const { return std::hash<const void*>()(d_.get()); }

ServiceRegistrationBase& ServiceRegistrationBase::operator=(std::nullptr_t) {
  d_.reset();
  return *this;
}

ServiceReferenceBase ServiceRegistrationBase::GetReference(const std::string& interfaceId) const {
  if (!d_) throw std::logic_error("ServiceRegistrationBase object invalid");
  auto core = d_->core.lock();
  if (!core) throw std::logic_error("The service has been unregistered");
  {
    std::lock_guard<std::mutex> lock(core->mutex);
    if (d_->state == detail::ServiceRegistrationPrivate::State::Unregistered) {
      throw std::logic_error("The service has been unregistered");
    }
  }
  // An empty id skips this check and gives a reference not tied to a particular interface.
  if (!interfaceId.empty() && std::find(d_->interfaces.begin(), d_->interfaces.end(),
                                        interfaceId) == d_->interfaces.end()) {
    throw ServiceException("The service is not registered under the interface " + interfaceId);
  }
  return CoreContext::makeReference(d_, interfaceId);
}

void ServiceRegistrationBase::SetProperties(const ServiceProperties& properties) {
  if (!d_) throw std::logic_error("ServiceRegistrationBase object invalid");
  // The local shared pointer also keeps the registry alive until the call below returns.
  auto core = d_->core.lock();
  if (!core) {
    throw std::logic_error(
        "ServiceRegistrationBase::SetProperties: The service has been unregistered");
  }
  core->setProperties(d_, properties);
}

// The handle keeps its registration afterwards; only assigning nullptr empties it.
void ServiceRegistrationBase::Unregister() {
  if (!d_) throw std::logic_error("ServiceRegistrationBase object invalid");
  auto core = d_->core.lock();
  if (!core) throw std::logic_error("Service already unregistered.");
  core->unregister(d_);
}

// Wraps both registrations in temporary references so that handles sort by the same ranking and id
// rule.
bool ServiceRegistrationBase::operator<(const ServiceRegistrationBase& o) const {
  return ServiceReferenceBase(d_, {}) < ServiceReferenceBase(o.d_, {});
}

std::ostream& operator<<(std::ostream& os, const ServiceEvent::Type& type) {
  switch (type) {
    case ServiceEvent::REGISTERED:
      return os << "REGISTERED";
    case ServiceEvent::MODIFIED:
      return os << "MODIFIED";
    case ServiceEvent::UNREGISTERING:
      return os << "UNREGISTERING";
    case ServiceEvent::MODIFIED_ENDMATCH:
      return os << "MODIFIED_ENDMATCH";
  }
  // Reached only for a value outside the enumerators, which is printed as its number.
  return os << "unknown event type " << static_cast<int>(type);
}

std::ostream& operator<<(std::ostream& os, const ServiceEvent& event) {
  if (!event) return os << "NONE";
  return os << event.GetType() << " "
            << event.GetServiceReference().GetProperty("service.id").ToString() << " "
            << event.GetServiceReference().GetInterfaceId();
}

}  // namespace us
