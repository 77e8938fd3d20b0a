/*
 * Checks that a load request owns its texts, that a response reports its flag, and that a mobile
 * configuration service follows its inherited lifecycle. The service is exercised through a small
 * concrete subclass.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "connector/shadow_files/v1/load_client_type_file.h"
#include "connector/shadow_files/v1/mobile_configuration_service.h"
#include "connector/shadow_files/v1/shadow_service_provider.h"

namespace connector::shadow_files::v1 {
namespace {

TEST(ShadowFilesTest, LoadClientTypeFileKeepsItsOwnCopies) {
  std::wstring first = L"client";
  std::wstring second = L"type.xml";
  LoadClientTypeFile request(first, second);
  // Changing the sources after construction would show in the request if it held references
  // instead of copies.
  first = L"x";
  second = L"y";
  EXPECT_EQ(request.firstText, L"client");
  EXPECT_EQ(request.secondText, L"type.xml");
  EXPECT_TRUE(LoadClientTypeFileResponse(true).success);
  EXPECT_FALSE(LoadClientTypeFileResponse(false).success);
}

// Fills in the pure virtual methods but leaves the lifecycle hooks alone, so start and stop run
// the inherited ones.
class CountingMobileConfiguration : public MobileConfigurationService {
 public:
  Future<bool> setBgColor() override { return makeReadyFuture(true); }
  Future<bool> resetBgColor() override { return makeReadyFuture(true); }
  void changeDefaultFigureColor(std::vector<double> color) override { lastColor = color; }
  std::shared_ptr<MobileConfigurationService> getPtr() override { return nullptr; }

  std::vector<double> lastColor;
};

TEST(ShadowFilesTest, MobileConfigurationRunsFromConstructionAndFollowsStopAndStart) {
  CountingMobileConfiguration service;
  EXPECT_TRUE(service.running.load());
  service.stop();  // runs the inherited doStop
  EXPECT_FALSE(service.running.load());
  service.start();  // runs the inherited doStart
  EXPECT_TRUE(service.running.load());
  // Nothing has set a colour yet, so the stop and start above must have left it empty.
  EXPECT_TRUE(service.lastColor.empty());
  service.changeDefaultFigureColor({0.5, 0.5, 1.0});
  EXPECT_EQ(service.lastColor, (std::vector<double>{0.5, 0.5, 1.0}));
}

}  // namespace
}  // namespace connector::shadow_files::v1
