// The interface of the transformation core: exactly these nine names, sorted by
// name. The window and the core's own units include the unit headers directly.
#pragma once

#include "velmora_gui/core/csv_loader.h"
#include "velmora_gui/core/csv_writer.h"
#include "velmora_gui/core/rules.h"
#include "velmora_gui/core/transform_engine.h"

namespace velmora_gui::core::api {

using core::CsvLoadOptions;
using core::CsvSaveOptions;
using core::RULE_LABELS;
using core::RuleType;
using core::TransformRule;
using core::apply_rules;
using core::load_csv;
using core::rule_from_dict;
using core::save_csv;

} // namespace velmora_gui::core::api
