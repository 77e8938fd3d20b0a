#include "connector/detail/type_name.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

namespace outer::inner {
struct Leaf {};
template <class... T>
struct Box {};
template <int N>
struct Sized {};
template <class T, int N>
struct Mixed {};
template <bool B>
struct Flag {};
template <unsigned N>
struct Count {};
}  // namespace outer::inner

namespace {

// Sits in an unnamed namespace, so its name starts with a parenthesis; the prefix is expected
// before it.
struct Local {};

using outer::inner::Box;
using outer::inner::Count;
using outer::inner::Flag;
using outer::inner::Leaf;
using outer::inner::Mixed;
using outer::inner::Sized;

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

// Templates whose arguments are templates themselves, values, or both: only
// class types get the word, values stay bare, and closing brackets meet
// without blanks however deep the nesting.
TEST(TypeNameTest, WritesNestedAndNonTypeArguments) {
  const TypeCase cases[] = {
      {&typeid(Mixed<int, 3>), "class outer::inner::Mixed<int,3>"},
      {&typeid(Mixed<Leaf, 3>), "class outer::inner::Mixed<class outer::inner::Leaf,3>"},
      {&typeid(Flag<true>), "class outer::inner::Flag<true>"},
      {&typeid(Count<7>), "class outer::inner::Count<7u>"},
      {&typeid(Box<Sized<2>, Sized<-1>>),
       "class outer::inner::Box<class outer::inner::Sized<2>,class outer::inner::Sized<-1>>"},
      {&typeid(Box<Flag<false>, Count<0>>),
       "class outer::inner::Box<class outer::inner::Flag<false>,class outer::inner::Count<0u>>"},
      {&typeid(Box<Box<Sized<4>>>),
       "class outer::inner::Box<class outer::inner::Box<class outer::inner::Sized<4>>>"},
      {&typeid(Mixed<Box<Leaf, Mixed<Leaf, 7>>, 0>),
       "class outer::inner::Mixed<class outer::inner::Box<class outer::inner::Leaf,class "
       "outer::inner::Mixed<class outer::inner::Leaf,7>>,0>"},
      {&typeid(Box<Box<Box<Box<int>>>>),
       "class outer::inner::Box<class outer::inner::Box<class outer::inner::Box<class "
       "outer::inner::Box<int>>>>"},
  };
  for (const TypeCase& c : cases) {
    EXPECT_EQ(connector::detail::typeName(*c.type), c.expected) << c.type->name();
  }
}

TEST(TypeNameTest, RewritesDemangledText) {
  const std::pair<std::string, std::string> cases[] = {
      {"a::B<a::C, int>", "class a::B<class a::C,int>"},
      {"a::B<a::B<a::C, a::D> >", "class a::B<class a::B<class a::C,class a::D>>"},
      {"a::B<void (int)>", "class a::B<void (int)>"},
      {"a::B<(anonymous namespace)::C>", "class a::B<class (anonymous namespace)::C>"},
      {"a::B<true, 7u>", "class a::B<true,7u>"},
      {"a::C<int, 3>", "class a::C<int,3>"},
      {"a::B<a::B<a::B<a::C> > >", "class a::B<class a::B<class a::B<class a::C>>>"},
      {"a::B<a::C<3>, a::D<-1l> >", "class a::B<class a::C<3>,class a::D<-1l>>"},
  };
  for (const auto& [demangled, expected] : cases) {
    EXPECT_EQ(connector::detail::formatDemangledTypeName(demangled), expected) << demangled;
  }
}

}  // namespace
