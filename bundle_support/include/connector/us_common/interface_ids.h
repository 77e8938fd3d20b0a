#pragma once

// The interface ids under which the connector's services are registered in
// the micro-services framework and found there.

#include "connector/configuration/configuration.h"
#include "connector/connector.h"
#include "connector/http/http_route_provider.h"
#include "connector/http/http_router.h"
#include "connector/service_provider.h"
#include "us/usServiceInterface.h"

US_DECLARE_SERVICE_INTERFACE(connector::Connector, "connector.Connector/1.0")
US_DECLARE_SERVICE_INTERFACE(connector::configuration::Configuration,
                             "connector.configuration.Configuration/1.0")
US_DECLARE_SERVICE_INTERFACE(connector::http::HttpRouter, "connector.http.HttpRouter/1.0")
US_DECLARE_SERVICE_INTERFACE(connector::ServiceProvider, "connector.ServiceProvider/1.0")
US_DECLARE_SERVICE_INTERFACE(connector::http::HttpRouteProvider,
                             "connector.http.HttpRouteProvider/1.0")
