/*
 * Builds a message from a copied type name and a stream pointer moved into the field, which adds
 * no further owner.
 */
#include "connector/json/opaque_message.h"

#include "connector/json/opaque_service_provider.h"

namespace connector::json {

OpaqueMessage::OpaqueMessage(
    const std::string& typeName,
    std::shared_ptr<reactive_streams::PublisherAPI<common::DataBuffer>> body)
    : typeName(typeName), body(std::move(body)) {}
OpaqueMessage::~OpaqueMessage() = default;

}  // namespace connector::json
