/*
 * Checks the type names used in the delivery error messages, first from real type_info objects and
 * then from ready-made demangled text. The expected form puts "class" before each class name,
 * structs included and also inside template arguments, leaves fundamental types bare, and has no
 * space after a comma or between closing brackets.
 */
#include "connector/detail/type_name.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace outer::inner {
// The types here are empty because only their names matter, but they must be defined, as typeid
// needs a complete class type.
struct Leaf {};
template <class... T>
struct Box {};
// Gives a template argument that is a value, which must come out without a "class" prefix.
template <int N>
struct Sized {};
}  // namespace outer::inner

namespace {

// Sits in an unnamed namespace, so its name starts with a parenthesis; the prefix is expected
// before it.
struct Local {};

using outer::inner::Box;
using outer::inner::Leaf;

struct TypeCase {
  // A pointer because type_info cannot be copied. The object behind typeid lives until the program
  // ends, so the pointer stays valid.
  const std::type_info* type;
  std::string expected;
};

TEST(TypeNameTest, WritesClassesTemplatesAndFundamentals) {
  const TypeCase cases[] = {
      {&typeid(Leaf), "class outer::inner::Leaf"},
      {&typeid(Box<Leaf>), "class outer::inner::Box<class outer::inner::Leaf>"},
      {&typeid(Box<Leaf, Leaf>),
       "class outer::inner::Box<class outer::inner::Leaf,class outer::inner::Leaf>"},
      {&typeid(Box<Box<Leaf>, Leaf>),
       "class outer::inner::Box<class outer::inner::Box<class outer::inner::Leaf>,class "
       "outer::inner::Leaf>"},
      {&typeid(Box<Box<Box<Leaf>>>),
       "class outer::inner::Box<class outer::inner::Box<class outer::inner::Box<class "
       "outer::inner::Leaf>>>"},
      {&typeid(Box<int, unsigned long, bool>), "class outer::inner::Box<int,unsigned long,bool>"},
      {&typeid(outer::inner::Sized<-3>), "class outer::inner::Sized<-3>"},
      {&typeid(Box<const Leaf*>), "class outer::inner::Box<class outer::inner::Leaf const*>"},
      {&typeid(std::vector<Leaf>),
       "class std::vector<class outer::inner::Leaf,class std::allocator<class "
       "outer::inner::Leaf>>"},
      {&typeid(Local), "class (anonymous namespace)::Local"},
      {&typeid(int), "int"},
      {&typeid(unsigned int), "unsigned int"},
  };
  for (const TypeCase& c : cases) {
    // Prints the raw type_info name on a mismatch to show which row failed.
    EXPECT_EQ(connector::detail::typeName(*c.type), c.expected) << c.type->name();
  }
}

// Feeds text directly, which fixes the input spelling whatever the demangler in use produces. In
// the first row "a::B<a::C, int>" gains "class" twice, loses the space after the comma and keeps
// int as it is. The function type void (int) keeps its inner space, and the values true and 7u
// stay unprefixed.
TEST(TypeNameTest, RewritesDemangledText) {
  const std::pair<std::string, std::string> cases[] = {
      {"a::B<a::C, int>", "class a::B<class a::C,int>"},
      {"a::B<a::B<a::C, a::D> >", "class a::B<class a::B<class a::C,class a::D>>"},
      {"a::B<void (int)>", "class a::B<void (int)>"},
      {"a::B<(anonymous namespace)::C>", "class a::B<class (anonymous namespace)::C>"},
      {"a::B<true, 7u>", "class a::B<true,7u>"},
  };
  for (const auto& [demangled, expected] : cases) {
    EXPECT_EQ(connector::detail::formatDemangledTypeName(demangled), expected) << demangled;
  }
}

}  // namespace
