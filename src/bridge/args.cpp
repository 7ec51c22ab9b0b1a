/*
 * Checks a command's JSON arguments against its specs before any handler runs. checkArgs walks the
 * specs in order and answers a Portuguese sentence for the first one at fault, using fits to test
 * a value against its ArgType and typeName for the phrase naming the expected kind.
 */
#include "bridge.h"

#include <cmath>

namespace nuvra::bridge {
namespace {

// 2^53: past it a JSON number no longer holds every integer exactly.
constexpr double kMaxSafeInteger = 9007199254740992.0;

bool fits(ArgType type, const QJsonValue& v) {
  switch (type) {
    case ArgType::Bool: return v.isBool();
    case ArgType::Text: return v.isString();
    case ArgType::Number: return v.isDouble() && std::isfinite(v.toDouble());
    case ArgType::Integer: {
      if (!v.isDouble()) return false;
      double d = v.toDouble();
      // Whole and within ±2^53: 3.0 fits, 3.5 does not, nor 2^53 + 2.
      return std::isfinite(d) && std::trunc(d) == d && std::fabs(d) <= kMaxSafeInteger;
    }
    case ArgType::Object: return v.isObject();
    case ArgType::Array: return v.isArray();
    case ArgType::Any: return true;
  }
  // Reached only by a value outside the enumerators.
  return false;
}

QString typeName(ArgType type) {
  switch (type) {
    case ArgType::Bool: return QStringLiteral("verdadeiro ou falso");
    case ArgType::Text: return QStringLiteral("um texto");
    case ArgType::Number: return QStringLiteral("um número");
    case ArgType::Integer: return QStringLiteral("um número inteiro");
    case ArgType::Object: return QStringLiteral("um objeto");
    case ArgType::Array: return QStringLiteral("uma lista");
    case ArgType::Any: return QStringLiteral("um valor");
  }
  return {};
}

}  // namespace

QString checkArgs(const QString& command, const std::vector<ArgSpec>& specs, const QJsonValue& args) {
  // A call without arguments may come as null or undefined; anything else must be an object.
  if (!args.isObject() && !args.isNull() && !args.isUndefined())
    return QStringLiteral("Os argumentos do comando %1 devem vir num objeto.").arg(command);
  // Null or undefined becomes an empty object, so each required spec then reports as missing.
  const QJsonObject values = args.toObject();
  // Keys with no spec are never looked at.
  for (const ArgSpec& spec : specs) {
    const QJsonValue v = values.value(spec.name);
    // Null counts as absent, except for Any, where it is a value and passes.
    const bool absent = v.isUndefined() || (v.isNull() && spec.type != ArgType::Any);
    if (absent) {
      if (spec.optional) continue;
      return QStringLiteral("Falta o argumento “%1” do comando %2.").arg(spec.name, command);
    }
    if (!fits(spec.type, v))
      return QStringLiteral("O argumento “%1” do comando %2 deve ser %3.").arg(spec.name, command, typeName(spec.type));
  }
  return {};
}

}  // namespace nuvra::bridge
