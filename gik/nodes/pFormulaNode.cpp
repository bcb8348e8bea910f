/*
 * Computes node values from formulas over named variables. Loading sizes one table, fills an array
 * of variables and parses the expression formulas; resolving links each variable to its node and
 * gives it a lazy place in the table. For a value, BindVariables must run before EvaluateInto: it
 * arms the variables, and the formula then calls back into ReadVariable for those it uses. For a
 * range, BindVariableLimits binds one end of each variable at once instead. The members reading_
 * and readFailure_ carry the runtime and the first failed read between these steps.
 */
#include "gik/nodes/pFormulaNode.h"

#include <cstring>
#include <new>

#include "gik/cQueryGuard.h"
#include "gik/cRuntime.h"
#include "gik/formula/ParseFormula.h"
#include "gik/formula/cVariables.h"
#include "gik/formula/pExpression.h"
#include "gik/nodes/cEnumNode.h"

namespace gik {

namespace {

cValue* NewValue() { return new (std::nothrow) cValue(); }

// A Variable literal: a double when it has the shape of a real number and
// reads as one, else a signed integer ("0x" hexadecimal or decimal).
cValue* VariableConstant(std::string_view text) {
  // Text that looks real but does not parse as a double still gets a try as an integer; null means
  // that neither reading worked.
  if (cValue::HasRealShape(text)) {
    double d = 0.0;
    if (pNode::ParseDoubleLiteral(text, &d)) return cValue::FromDouble(d);
  }
  int64_t i = 0;
  if (pNode::ParseIntLiteral(text, &i)) return cValue::FromInt64(i);
  return nullptr;
}

// A literal variable. Descriptions in the field write `Constant` for the
// same thing, so both spellings are accepted.
bool IsLiteralVariable(pugi::xml_node child) {
  return std::strcmp(child.name(), "Variable") == 0 || std::strcmp(child.name(), "Constant") == 0;
}

}  // namespace

pFormulaNode::~pFormulaNode() = default;

Status pFormulaNode::LoadVariables(cRuntime* runtime, pugi::xml_node element,
                                   uint32_t extra) {
  // Counted first because the table and the array are both made at their final size. Two Variable,
  // one pVariable and one Expression child with extra = 1 give a table of 5 places and an array of
  // 3 variables.
  uint32_t count = 0;
  uint32_t expressions = 0;
  for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
    if (child.type() != pugi::node_element) continue;
    if (IsLiteralVariable(child) || std::strcmp(child.name(), "pVariable") == 0) ++count;
    if (std::strcmp(child.name(), "Expression") == 0) ++expressions;
  }
  // The floating kinds need a table even without variables: it carries
  // their arithmetic.
  if (count + extra + expressions > 0 || floatKind_) {
    table_ = cVariables::Create(count + extra + expressions);
    if (!table_) return kNoMemory;
    table_->SetFloatArithmetic(floatKind_);
    table_->SetResolver(&pFormulaNode::ReadVariable, this);
  }
  if (count == 0) return expressions ? LoadExpressions(element) : kOk;
  variables_.reset(new (std::nothrow) cVariable[count]);
  if (!variables_) return kNoMemory;

  // Literals first, then references, each group in document order.
  uint32_t index = 0;
  for (int pass = 0; pass < 2; ++pass) {
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
      if (child.type() != pugi::node_element) continue;
      if (pass == 0 ? !IsLiteralVariable(child) : std::strcmp(child.name(), "pVariable") != 0)
        continue;
      cVariable& variable = variables_[index++];
      // Raised with each entry begun, not set at the end: if a literal or reference fails to load,
      // the loops over count_ still stay within the entries that were reached.
      count_ = index;
      variable.name = child.attribute("Name").value();
      variable.key = FormulaKey(variable.name);
      std::string_view text = Trim(child.text().get());
      if (pass == 0) {
        cValue* constant = VariableConstant(text);
        if (!constant) return kBadLiteral;
        variable.slot.SetConstant(constant);
      } else {
        Status status = variable.slot.SetPending(runtime, text);
        if (status != kOk) return status;
      }
    }
  }
  return expressions ? LoadExpressions(element) : kOk;
}

Status pFormulaNode::LoadExpressions(pugi::xml_node element) {
  for (pugi::xml_node child = element.child("Expression"); child;
       child = child.next_sibling("Expression")) {
    cExpressionVariable expression;
    expression.name = child.attribute("Name").value();
    expression.key = FormulaKey(expression.name);
    // Through the formula cache like every formula; 2 when it does not parse.
    pExpression* parsed = ParseFormula(child.text().get());
    if (!parsed) return kNoMemory;
    expression.tree = parsed;
    expression.value = llk::Ref<cValue>::Adopt(NewValue());
    if (!expression.value) return kNoMemory;
    expressions_.push_back(std::move(expression));
  }
  return kOk;
}

void pFormulaNode::BindExpressions() const {
  // The table still holds the results of the last evaluation: a name that
  // is bound only further down must read as unbound.
  for (const cExpressionVariable& expression : expressions_) expression.value->Clear();
  for (const cExpressionVariable& expression : expressions_) {
    // Formulas run against the same table they are bound into, so an expression may use variables,
    // extra names bound by the caller and the expressions before it.
    if (!expression.tree || !expression.tree->EvaluateInto(table_, expression.value)) {
      expression.value->Clear();
    } else if (floatKind_ && expression.value->HasNumber() && !expression.value->IsDouble()) {
      // Bound like every variable of the floating kinds: as a double.
      expression.value->SetDouble(expression.value->AsDouble());
    }
    // Bound straight after its evaluation so that the next formula can use it: with A = 2 followed
    // by B = A + 1, B yields 3, but in the opposite order B finds A empty.
    table_->SetVariableByKey(expression.key, expression.name, expression.value);
  }
}

Status pFormulaNode::LoadFormula(pugi::xml_node element, const char* name,
                                 llk::Ref<pExpression>* tree) {
  pugi::xml_node child = element.child(name);
  if (!child) return kOk;
  pExpression* parsed = ParseFormula(child.text().get());
  if (!parsed) return kNoMemory;
  *tree = parsed;
  return kOk;
}

Status pFormulaNode::ResolveVariables(cRuntime* runtime) {
  for (uint32_t i = 0; i < count_; ++i) {
    cVariable& variable = variables_[i];
    Status status = variable.slot.Resolve(runtime, this, true);
    if (status != kOk) return status;
    // "X.Entry.Y" compares a selector with one of its entries; bound to the
    // selector's current value every such comparison would hold.
    const size_t dot = variable.name.find(".Entry.");
    // The marker ".Entry." has 7 characters and needs text on both sides. In "Mode.Entry.On" dot
    // is 4, so the entry name starts at 11 and is "On". If the slot's node is not a cEnumNode, the
    // variable stays an ordinary one despite its name.
    if (dot != std::string::npos && dot > 0 && dot + 7 < variable.name.size() &&
        dynamic_cast<cEnumNode*>(variable.slot.Node())) {
      variable.entry = cRuntime::Intern(std::string_view(variable.name).substr(dot + 7));
      if (!variable.entry) return kNoMemory;
    }
    // A variable that already has a place keeps it, since adding it again would take a second
    // place in a table sized for one each.
    if (variable.position != kUnbound) continue;  // a Finalize tried again
    status = table_->AddLazy(variable.key, variable.name, i, &variable.position);
    if (status != kOk) return status;
  }
  return kOk;
}

// The table calls this with the context and index registered for the variable; the index is the
// position in variables_, not the place in the table.
cValue* pFormulaNode::ReadVariable(void* context, uint32_t index) {
  return static_cast<pFormulaNode*>(context)->ReadVariable(index);
}

cValue* pFormulaNode::ReadVariable(uint32_t index) {
  cVariable& variable = variables_[index];
  cValue* value = nullptr;
  Status status;
  // An entry variable never reads the selector's current value, so its result does not depend on
  // which entry is selected.
  if (variable.entry) {
    status = static_cast<cEnumNode*>(variable.slot.Node())
                 ->GetEntryValueByName(reading_, variable.entry, &value);
  } else {
    status = variable.slot.Get(reading_, this, &value);
    if (status == kOk && !value) status = kMissingOperand;
  }
  if (status != kOk) {
    // A missing entry is only no value; a failed read is the node's answer.
    if (readFailure_ == kOk && !variable.entry) readFailure_ = status;
    return nullptr;
  }
  if (floatKind_) {
    value = AsDouble(variable, value);
    if (!value && readFailure_ == kOk) readFailure_ = kNoMemory;
  }
  return value;
}

cValue* pFormulaNode::AsDouble(cVariable& variable, cValue* value) {
  if (!value->HasNumber() || value->IsDouble()) return value;
  // Each variable has its own scratch value, made on first need and reused. Converting into it
  // leaves the node's value untouched and keeps two variables that read the same node from sharing
  // a result.
  if (!variable.asDouble) {
    variable.asDouble = llk::Ref<cValue>::Adopt(NewValue());
    if (!variable.asDouble) return nullptr;
  }
  variable.asDouble->SetDouble(value->AsDouble());
  return variable.asDouble;
}

Status pFormulaNode::Bind(uint32_t key, std::string_view name, cValue* value) {
  return table_->SetVariableByKey(key, name, value);
}

Status pFormulaNode::BindVariables(cRuntime* runtime) {
  // Set before any formula runs, because the lazy reads have no runtime parameter and take it from
  // here.
  reading_ = runtime;
  readFailure_ = kOk;
  for (uint32_t i = 0; i < count_; ++i) {
    // Arming reads nothing yet. Variables whose Finalize did not get as far as a place are skipped
    // and remain unbound.
    if (variables_[i].position != kUnbound) table_->Arm(variables_[i].position);
  }
  return kOk;
}

Status pFormulaNode::BindVariableLimits(cRuntime* runtime, bool maximum) {
  // Ranges are asked through other nodes, which may ask further ones, so the depth is checked
  // before descending; too deep counts as no value.
  cQueryGuard guard;
  if (guard.TooDeep()) return kNoValue;
  for (uint32_t i = 0; i < count_; ++i) {
    cVariable& variable = variables_[i];
    cValue* value = nullptr;
    if (variable.entry) {
      // An entry's value is a constant: both ends are that value.
      if (static_cast<cEnumNode*>(variable.slot.Node())
              ->GetEntryValueByName(runtime, variable.entry, &value) != kOk) {
        return kNoValue;
      }
    } else if (pNode* node = variable.slot.Node()) {
      cValue* low = nullptr;
      cValue* high = nullptr;
      Status status = node->GetRange(runtime, &low, &high, this);
      if (status != kOk) return status;
      // With a node range of 0 to 255, maximum = true binds 255.0 and false binds 0.0. An end the
      // node leaves null is reported below as a missing operand.
      value = maximum ? high : low;
    } else {
      Status status = variable.slot.Get(runtime, this, &value);
      if (status != kOk) return status;
    }
    if (!value) return kMissingOperand;
    value = AsDouble(variable, value);
    if (!value) return kNoMemory;
    Status status = table_->SetVariableByKey(variable.key, variable.name, value);
    if (status != kOk) return status;
  }
  return kOk;
}

Status pFormulaNode::Adjust(bool computed, const cScalar& result, cValue* out) const {
  if (!computed || !result.numeric) return kNoValue;
  bool stored;
  if (floatKind_) {
    stored = out->SetDouble(result.AsDouble());
  } else {
    // The integer kind rounds only doubles, so 2.5 is stored as 3 and -2.5 as -3; a boolean or
    // unsigned result keeps its own kind.
    switch (result.kind) {
      case cValue::kDouble: stored = out->SetInt64(cValue::RoundToInt64(result.d)); break;
      case cValue::kBoolean: stored = out->SetBool(result.b); break;
      case cValue::kUnsigned: stored = out->SetUInt64(result.u); break;
      default: stored = out->SetInt64(result.i); break;
    }
  }
  return stored ? kOk : kNoMemory;
}

Status pFormulaNode::EvaluateInto(pExpression* tree, cValue* out) {
  if (!tree) return kNoValue;
  // Expressions are evaluated anew each time, after the variables are bound and before the main
  // formula, which may refer to them.
  if (!expressions_.empty()) BindExpressions();
  cScalar result;
  bool computed = tree->Compute(table_, &result);
  Status status = Adjust(computed, result, out);
  // A failed read replaces only the answer "no value". If the formula still produced a number,
  // that number stands; running out of memory is also reported as such.
  if (status == kNoValue && readFailure_ != kOk) status = readFailure_;
  // Cleared here because BindVariableLimits does not reset it: an old read failure must not become
  // the answer of a later range evaluation.
  readFailure_ = kOk;
  return status;
}

bool pFormulaNode::Greater(const cValue* a, const cValue* b) const {
  // The integer kind compares without going through doubles, which would make 9007199254740993 and
  // 9007199254740992 equal.
  if (floatKind_) return a->AsDouble() > b->AsDouble();
  return a->AsInt64() > b->AsInt64();
}

bool pFormulaNode::AnyVariableNoCache() {
  cQueryGuard guard;
  // Past the depth limit the cautious answer is given: true here stops CacheUsable from relying on
  // a cached result when IsNoCache passes it on.
  if (guard.TooDeep()) return true;
  for (uint32_t i = 0; i < count_; ++i) {
    pNode* node = variables_[i].slot.Node();
    if (node && node->IsNoCache()) return true;
  }
  return false;
}

bool pFormulaNode::AllVariablesImplemented(cRuntime* runtime) {
  cQueryGuard guard;
  // One variable node that is not implemented is enough for false; literals have no node and do
  // not count, and too deep a chain counts as not implemented.
  if (guard.TooDeep()) return false;
  for (uint32_t i = 0; i < count_; ++i) {
    pNode* node = variables_[i].slot.Node();
    if (node && !node->IsImplemented(runtime)) return false;
  }
  return true;
}

bool pFormulaNode::AnyVariableHasInvalidators() {
  cQueryGuard guard;
  if (guard.TooDeep()) return true;
  for (uint32_t i = 0; i < count_; ++i) {
    pNode* node = variables_[i].slot.Node();
    if (node && node->HasInvalidators()) return true;
  }
  return false;
}

uint64_t pFormulaNode::SmallestVariablePollingTime() {
  cQueryGuard guard;
  if (guard.TooDeep()) return 0;
  uint64_t smallest = 0;
  for (uint32_t i = 0; i < count_; ++i) {
    pNode* node = variables_[i].slot.Node();
    if (!node) continue;
    uint64_t t = node->GetPollingTime();
    // Zero means no polling time and must not win as the smallest: times of 0, 500 and 200 give
    // 200, and the result is 0 only if no node has one.
    if (t != 0 && (smallest == 0 || t < smallest)) smallest = t;
  }
  return smallest;
}

bool pFormulaNode::CacheUsable(cRuntime* runtime) {
  // The flag is tested first, so IsNoCache, which may have to ask other nodes, is skipped when
  // nothing is cached.
  return hasCache_ && runtime->IsCachingEnabled() && !IsNoCache();
}

void pFormulaNode::OnInvalidate(cRuntime*, cNotification* notification) {
  // Other kinds of notification keep both results; a value change drops the range too, since it is
  // computed from the same variables.
  if (notification && notification->kind == kNotifyValueChanged) {
    hasCache_ = false;
    hasRange_ = false;
  }
}

}  // namespace gik
