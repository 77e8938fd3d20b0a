#pragma once

#include <memory>
#include <string>
#include <vector>

#include "qx/qx_array.h"

// What interpreter code does with the class system: make objects of a class
// by its qualified name, call their methods, read their properties, call
// package functions, release objects, and show values the way the prompt
// shows them. Arguments are checked against the member's signature; a wrong
// count or kind, an unknown class or member, and a released object fail with
// ocos::factory::FactoryError before the member runs.
namespace ocos::interp {

using Value = std::unique_ptr<qxArray>;
using Arguments = std::vector<const qxArray*>;

// "pkg.Class" and the constructor's arguments; the new object.
Value construct(const std::string& qualifiedClassName, const Arguments& args);
// Results of a method of the object's class (none for a "void" method).
std::vector<Value> callMethod(const qxArray* object, const std::string& method,
                              const Arguments& args);
Value getProperty(const qxArray* object, const std::string& property);
// "pkg.function" and its arguments.
std::vector<Value> callFunction(const std::string& qualifiedFunctionName, const Arguments& args);
// Releases every object of the array; released objects stay in the arrays
// that hold them but answer nothing.
void release(const qxArray* objects);

// The shortest text that reads back (strtod) as `value`: whole numbers with
// all their digits, others as printf's %g would show them with just enough
// digits.
std::string numberText(double value);

// One line per value: numbers as numberText, 'text', true/false, a cell's
// elements, and for objects "<class>" followed by the object's Name when its
// class has that property; "(released)" for a released object, "(deleted)"
// for one whose native object was unregistered.
std::string display(const qxArray* value);

}  // namespace ocos::interp
