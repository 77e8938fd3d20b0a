#include "dravnik/dk_package_reader.h"

#include <Poco/Exception.h>
#include <Poco/JSON/Array.h>
#include <Poco/JSON/Object.h>
#include <Poco/JSON/Parser.h>
#include <Poco/Zip/ZipArchive.h>
#include <Poco/Zip/ZipStream.h>

#include <fstream>
#include <iterator>
#include <sstream>

namespace {

std::string entryName(const std::string& partName) {
  return !partName.empty() && partName[0] == '/' ? partName.substr(1) : partName;
}

std::string readEntry(std::istream& in, const Poco::Zip::ZipArchive& archive,
                      const std::string& name) {
  auto it = archive.findHeader(name);
  if (it == archive.headerEnd()) throw dksPackageError("missing entry '" + name + "'");
  Poco::Zip::ZipInputStream zin(in, it->second);
  std::string content((std::istreambuf_iterator<char>(zin)), std::istreambuf_iterator<char>());
  if (zin.bad()) throw dksPackageError("unreadable entry '" + name + "'");
  return content;
}

std::string textField(const Poco::JSON::Object::Ptr& o, const char* key) {
  if (!o->has(key) || !o->get(key).isString())
    throw dksPackageError(std::string("manifest part without text field '") + key + "'");
  return o->getValue<std::string>(key);
}

}  // namespace

dksPackageReader::dksPackageReader(const std::string& path)
    : path_(path), savedVersion_(DravnikVersion::getCurrent()) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw dksPackageError("Cannot open the model package '" + path + "'.");
  try {
    Poco::Zip::ZipArchive archive(in);
    Poco::JSON::Parser parser;
    auto manifest =
        parser.parse(readEntry(in, archive, kManifestEntry)).extract<Poco::JSON::Object::Ptr>();
    if (!manifest || !manifest->has("release") || !manifest->isArray("parts"))
      throw dksPackageError("manifest lacks its release or parts");
    savedVersion_ = DravnikVersion(manifest->getValue<std::int32_t>("release"));
    Poco::JSON::Array::Ptr parts = manifest->getArray("parts");
    for (std::size_t i = 0; i < parts->size(); ++i) {
      Poco::JSON::Object::Ptr p = parts->getObject(static_cast<unsigned>(i));
      if (!p) throw dksPackageError("manifest part that is no object");
      dksStoredPart part;
      part.partName = textField(p, "name");
      part.contentType = textField(p, "contentType");
      part.relationshipType = textField(p, "relationshipType");
      part.parentName = textField(p, "parent");
      if (findPart(part.partName) != nullptr)
        throw dksPackageError("part '" + part.partName + "' listed twice");
      part.content = readEntry(in, archive, entryName(part.partName));
      parts_.push_back(std::move(part));
    }
  } catch (const dksPackageError& e) {
    throw dksPackageError("The model package '" + path + "' is corrupt: " + e.what());
  } catch (const Poco::Exception& e) {
    throw dksPackageError("The model package '" + path + "' is corrupt: " + e.displayText());
  }
}

bool dksPackageReader::hasPart(const dksPartDefinition& definition) const {
  return findPart(definition.getPartName()) != nullptr;
}

const std::string& dksPackageReader::readPart(const dksPartDefinition& definition) const {
  const dksStoredPart* part = findPart(definition.getPartName());
  if (part == nullptr)
    throw std::out_of_range("The model package '" + path_ + "' has no part '" +
                            definition.getPartName() + "'.");
  return part->content;
}

const dksStoredPart* dksPackageReader::findPart(const std::string& partName) const {
  for (const dksStoredPart& part : parts_)
    if (part.partName == partName) return &part;
  return nullptr;
}

std::vector<std::string> dksPackageReader::getPartNames() const {
  std::vector<std::string> names;
  for (const dksStoredPart& part : parts_) names.push_back(part.partName);
  return names;
}
