// Commands for the class system: initialising a loaded library, making
// objects of a registered class, calling methods and package functions,
// reading properties, releasing objects, and keeping results in named
// variables so that later statements can use them.
//
// An argument written :name is the value of variable name; any other text is
// a character array, a number a real scalar, a cell a cell array. A result
// stored under the name - is shown and not kept.

#include <dlfcn.h>

#include <map>
#include <stdexcept>

#include "command_table.h"
#include "ocos/cos_array_access.h"
#include "ocos/cos_interface.h"
#include "ocos/cos_package.h"
#include "ocos/factory/handle_class_info.h"
#include "ocos/interpreter.h"

namespace ostrel {
namespace {

namespace interp = ocos::interp;

// Variables of the session, in name order. Never destroyed before the class
// system: released with `clear` (and at exit by the process).
std::map<std::string, matrix::unique_array>& variables() {
  // Allocated once and not deleted, so no static destructor frees the arrays at exit, when the
  // statics their objects depend on could already be gone.
  static auto* table = new std::map<std::string, matrix::unique_array>;
  return *table;
}

// The reference points at the array held by the table. It ends when the name is assigned again or
// cleared, so callers finish with it before they store a result.
const qxArray& variable(const std::string& name) {
  auto it = variables().find(name);
  if (it == variables().end()) throw std::invalid_argument("Undefined variable '" + name + "'.");
  return *it->second;
}

// A lone ":" is plain text, because a reference needs at least one character after the colon. A
// variable is cloned, so the argument is an array of its own, though it shares the objects of an
// object row. Cell elements go through the same conversion, so a cell may nest cells and hold
// :name references.
matrix::unique_array toArray(const Value& value) {
  if (const auto* text = std::get_if<std::string>(&value.data)) {
    if (text->size() > 1 && text->front() == ':') return variable(text->substr(1)).clone();
    return matrix::create(text->data(), text->size());
  }
  if (const auto* number = std::get_if<double>(&value.data)) return matrix::create(*number);
  const auto& items = std::get<std::vector<Value>>(value.data);
  matrix::unique_array cell = matrix::create_cell(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) cell->setCell(i, toArray(items[i]));
  return cell;
}

// The arguments from `first` on, as arrays the call can read.
struct Arguments {
  Arguments(const std::vector<Value>& args, std::size_t first) {
    for (std::size_t i = first; i < args.size(); ++i) {
      // The raw pointers stay valid while `owned` grows: a reallocation moves the unique_ptrs, not
      // the arrays they point to. When no argument is left from `first` on, both lists stay empty.
      owned.push_back(toArray(args[i]));
      pointers.push_back(owned.back().get());
    }
  }
  // Owns the arrays that `pointers` only borrows, so the struct must outlive the call that reads
  // them.
  std::vector<matrix::unique_array> owned;
  interp::Arguments pointers;
};

// "name = value", each further line of the value indented as the prompt does.
void show(Interpreter& in, const std::string& name, const qxArray* value) {
  std::string text = interp::display(value);
  std::string indented;
  // A value displayed as "a", newline, "b" under the name x prints as "x = a" and then "b"
  // indented by four spaces.
  for (char c : text) indented += c == '\n' ? std::string("\n    ") : std::string(1, c);
  in.out() << name << " = " << indented << "\n";
}

// Shows the value first, since it is empty after the move. Storing frees the array that the name
// held before; under "-" the value is freed on return.
void keep(Interpreter& in, const std::string& name, matrix::unique_array value) {
  show(in, name, value.get());
  if (name != "-") variables()[name] = std::move(value);
}

// Only the first result is shown and kept; further ones are dropped. Without a result, a variable
// that already has this name keeps its old value.
void keepResults(Interpreter& in, const std::string& name, std::vector<interp::Value> results) {
  if (results.empty()) {
    if (name != "-") in.out() << "(no result)\n";
    return;
  }
  keep(in, name, std::move(results.front()));
}

// Checks that the argument is written as a reference and that the variable exists, not that it
// holds objects. The result refers into the variable table, with the lifetime described at
// variable().
const qxArray& objectArgument(const std::vector<Value>& args, std::size_t i) {
  const std::string& ref = textArgument(args, i, "The object");
  if (ref.empty() || ref.front() != ':') {
    throw std::invalid_argument("The object must be a variable (:name).");
  }
  return variable(ref.substr(1));
}

void initialize(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The library name");
  if (in.libraries().count(name) == 0) throw std::invalid_argument(name + " is not loaded.");
  const std::string file = "lib" + name + ".so";
  // RTLD_NOLOAD yields a handle only if the library is already in the process, and never loads it.
  // The handle counts as one more reference, which the dlclose below gives back.
  void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (handle == nullptr) throw std::runtime_error("Cannot find the loaded " + file + ".");
  const std::string symbol = "OLInitialize_" + name;
  auto entry = reinterpret_cast<void (*)()>(dlsym(handle, symbol.c_str()));
  dlclose(handle);  // the library stays loaded for its BuiltinLibrary
  if (entry == nullptr) throw std::runtime_error(file + " has no " + symbol + ".");
  entry();
  in.out() << "Initialised " << name << ".\n";
}

// The object is made before keep touches the table. If the constructor throws, the variable keeps
// its old value, and "new a pkg.C :a" can still pass the old a.
void makeObject(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  Arguments rest(args, 2);
  keep(in, name, interp::construct(textArgument(args, 1, "The class name"), rest.pointers));
}

// The method's own arguments start at index 3, after the variable, the object and the method name.
// The result is stored only once the call has returned, so "call x :x next" may replace the very
// variable that holds the object.
void callMethod(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  const qxArray& object = objectArgument(args, 1);
  Arguments rest(args, 3);
  keepResults(in, name,
              interp::callMethod(&object, textArgument(args, 2, "The method"), rest.pointers));
}

void getProperty(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  const qxArray& object = objectArgument(args, 1);
  keep(in, name, interp::getProperty(&object, textArgument(args, 2, "The property")));
}

void callFunction(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  // There is no object here, so the function's arguments start right after its name, at index 2.
  Arguments rest(args, 2);
  keepResults(in, name, interp::callFunction(textArgument(args, 1, "The function"), rest.pointers));
}

void callBuiltin(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  const std::string& builtin = textArgument(args, 1, "The built-in");
  BuiltinLibrary* library = in.libraryWithBuiltin(builtin);
  if (library == nullptr) throw std::invalid_argument("No loaded library has " + builtin + ".");
  Arguments rest(args, 2);
  std::vector<interp::Value> results;
  // A built-in that stored nothing gives a null array. It is left out of the list, so keepResults
  // sees an empty list and reports no result instead of displaying null.
  if (matrix::unique_array result = library->call(builtin, rest.pointers)) {
    results.push_back(std::move(result));
  }
  keepResults(in, name, std::move(results));
}

// The count is checked so that "set x a b" fails instead of dropping b. "set y :x" copies the
// array, but both variables then share the same objects.
void setVariable(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  if (args.size() != 2) throw std::invalid_argument("set takes a name and one value.");
  keep(in, name, toArray(args[1]));
}

// The variable itself stays and still holds its array. Other variables that share the objects,
// such as copies made with set, see them released too.
void release(Interpreter& in, const std::vector<Value>& args) {
  interp::release(&objectArgument(args, 0));
  in.out() << "Released " << textArgument(args, 0, "The object") << ".\n";
}

void item(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  const qxArray& objects = objectArgument(args, 1);
  // Null both for a missing index and for one given as text, so the two cases end in the same
  // error as an index out of range.
  const double* index = args.size() > 2 ? std::get_if<double>(&args[2].data) : nullptr;
  const std::size_t count = objects.getObjects().size();
  // With 3 objects, 1, 2 and 3 pass, 0 and 4 are out of range, and 2.5 is refused because it
  // truncates to 2. With no objects even 1 is refused.
  if (index == nullptr || *index < 1 || *index > static_cast<double>(count) ||
      *index != static_cast<double>(static_cast<std::size_t>(*index))) {
    throw std::invalid_argument("The index must be a whole number from 1 to " +
                                std::to_string(count) + ".");
  }
  // The new row holds its own reference to the object, so "item x :x 2" can replace the row it was
  // taken from. The index counts from 1, the vector from 0.
  auto& element = objects.getObjects()[static_cast<std::size_t>(*index) - 1];
  keep(in, name, qxArray::makeObjects(element->getClassName(), {element}));
}

// One line per object: the object, then each property asked for.
void each(Interpreter& in, const std::vector<Value>& args) {
  const qxArray& objects = objectArgument(args, 0);
  for (const auto& element : objects.getObjects()) {
    // Properties are read through an array, so each object is wrapped in a row of one that shares
    // it. If a property cannot be read, the exception ends the listing: lines of earlier objects
    // are already out, and the current line is not printed.
    matrix::unique_array one = qxArray::makeObjects(element->getClassName(), {element});
    std::string line = "  " + interp::display(one.get());
    for (std::size_t i = 1; i < args.size(); ++i) {
      const std::string& property = textArgument(args, i, "The property");
      matrix::unique_array value = interp::getProperty(one.get(), property);
      std::string text = interp::display(value.get());
      // Keeps the output at one line per object: a value of two lines, "a" and "b", becomes "a;b".
      for (char& c : text) c = c == '\n' ? ';' : c;
      line += "  " + property + ": " + (text.empty() ? "(none)" : text);
    }
    in.out() << line << "\n";
  }
}

void enumeration(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  const std::string& className = textArgument(args, 1, "The enumeration class");
  const double* value = args.size() > 2 ? std::get_if<double>(&args[2].data) : nullptr;
  if (value == nullptr) throw std::invalid_argument("The enumeration value must be a number.");
  keep(in, name, qxArray::makeEnumeration(className, static_cast<std::int32_t>(*value)));
}

// Needed because toArray turns a typed number into a real scalar. Any value other than 0 counts as
// true, so 0.5 and -1 do as well.
void logical(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The variable name");
  const double* value = args.size() > 1 ? std::get_if<double>(&args[1].data) : nullptr;
  if (value == nullptr) throw std::invalid_argument("The logical value must be a number.");
  keep(in, name, qxArray::makeLogical(*value != 0));
}

void showVariables(Interpreter& in, const std::vector<Value>& args) {
  if (args.empty()) {
    for (const auto& [name, value] : variables()) show(in, name, value.get());
    return;
  }
  // An undefined name throws, after the variables named before it have been shown.
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& name = textArgument(args, i, "The variable name");
    show(in, name, &variable(name));
  }
}

// Names are given without the colon, and an unknown name is ignored, unlike in show. Erasing
// destroys the array and with it that array's hold on its objects.
void clear(Interpreter& in, const std::vector<Value>& args) {
  if (args.empty()) {
    variables().clear();
  } else {
    for (std::size_t i = 0; i < args.size(); ++i) {
      variables().erase(textArgument(args, i, "The variable name"));
    }
  }
  in.out() << "Cleared.\n";
}

void classes(Interpreter& in, const std::vector<Value>& args) {
  const std::string& name = textArgument(args, 0, "The package name");
  ocos::COSPackage* package = ocos::COSPackage::getPackage(ocos::COSNameID(name));
  if (package == nullptr) throw std::invalid_argument("No package " + name + ".");
  for (const std::string& c : package->getClassNames()) {
    in.out() << "  class " << name << "." << c << "\n";
    // Members can be listed only for classes described by OcosFactoryClassInfo; a class with
    // another kind of description is listed by name alone.
    auto* info = dynamic_cast<ocos::factory::OcosFactoryClassInfo*>(package->findClass(c));
    if (info == nullptr) continue;
    for (const std::string& p : info->getPropertyNames()) in.out() << "    property " << p << "\n";
    for (const std::string& m : info->getMethodNames()) in.out() << "    method " << m << "\n";
  }
  for (const std::string& f : package->getFunctionNames()) {
    in.out() << "  function " << name << "." << f << "\n";
  }
}

// These objects are constructed during static initialisation, with no call from the code above, so
// a new command needs an entry here besides its function. The words after the command in each
// usage text are args[0], args[1] and so on: for call, the method is args[2] and its arguments
// start at args[3].
const CommandRegistrar kCommands[] = {
    CommandRegistrar{{"initialize", "initialize <library>",
                      "Calls OLInitialize_<library> of a loaded library.", &initialize}},
    CommandRegistrar{{"new", "new <var> <package.Class> [args...]",
                      "Makes an object of a registered class.", &makeObject}},
    CommandRegistrar{{"call", "call <var> :object <method> [args...]",
                      "Calls a method of an object; keeps its result.", &callMethod}},
    CommandRegistrar{
        {"get", "get <var> :object <property>", "Reads a property of an object.", &getProperty}},
    CommandRegistrar{{"fn", "fn <var> <package.function> [args...]",
                      "Calls a package function; keeps its result.", &callFunction}},
    CommandRegistrar{{"let", "let <var> <built-in> [args...]",
                      "Calls a built-in of a loaded library; keeps its result.", &callBuiltin}},
    CommandRegistrar{{"set", "set <var> <value>",
                      "Keeps a value (text, number, cell) in a variable.", &setVariable}},
    CommandRegistrar{{"release", "release :object",
                      "Releases the objects of a variable; they answer nothing afterwards.",
                      &release}},
    CommandRegistrar{{"item", "item <var> :objects <index>",
                      "Keeps object <index> (from 1) of an object array.", &item}},
    CommandRegistrar{{"each", "each :objects [property...]",
                      "Lists every object of an array with the properties named.", &each}},
    CommandRegistrar{{"enum", "enum <var> <package.Enumeration> <value>",
                      "Makes an enumeration object.", &enumeration}},
    CommandRegistrar{{"logical", "logical <var> <0|1>", "Makes a logical scalar.", &logical}},
    CommandRegistrar{
        {"show", "show [var...]", "Shows variables (all when none is named).", &showVariables}},
    CommandRegistrar{{"clear", "clear [var...]",
                      "Forgets variables (all when none is named), releasing objects no other "
                      "variable holds.",
                      &clear}},
    CommandRegistrar{{"classes", "classes <package>",
                      "Lists the classes, members and functions of a package.", &classes}},
};

}  // namespace
}  // namespace ostrel
