#pragma once

// The meta-model's classes in the environment's class system: every element
// class is offered under its qualified name (packages "kf.zero",
// "dk.sysarchModel.arch", "dk.sysarchModel.design", loaded class by class on
// first use), with a read-only property per feature and "Name". An element
// handed to interpreter code is announced under its most derived class; the
// interpreter object made for it holds one reference, dropped on release.
namespace kf::zero {

// Adds the packages; harmless to call again. The library calls it when it is
// loaded; tests that empty the class system call it again.
void registerOcosPackages();

}  // namespace kf::zero
