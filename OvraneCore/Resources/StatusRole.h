#pragma once

// Which status colour a text, badge or star takes. The data code names the role; the views
// resolve it to a colour (Style/StatusColor).
enum class StatusRole { warning, error, success, ratingStar };
