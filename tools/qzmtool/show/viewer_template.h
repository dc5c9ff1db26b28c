// The viewer page (viewer/viewer.html), compiled in by the build.
#pragma once

// Holds VIEWER_MODEL_MARK, VIEWER_NAME_MARK and VIEWER_WARNINGS_MARK once each.
extern const char* const VIEWER_TEMPLATE;

inline const char* const VIEWER_MODEL_MARK = "{{QZM_MODEL_BASE64}}";
inline const char* const VIEWER_NAME_MARK = "{{QZM_MODEL_NAME}}";
inline const char* const VIEWER_WARNINGS_MARK = "{{QZM_CONVERSION_WARNINGS}}";
