// A recording shader program for the scene passes' tests: each bind and
// uniform the pass sets goes to a log, one short text a call ("bind
// progs/sky", "float uAlpha 0.5", "vec3 uOrigin 1 2 3", "mat4 uView N").
//
//   Log log;
//   RecShader shader(list, "progs/sky", &log);
//   shader.SetLinkError(true);  // the program as if it failed to link
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "support/fakeRHIResources.h"

using Log = std::vector<std::string>;

// A number as the log writes it (%g).
inline std::string Num(float v) {
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%g", static_cast<double>(v));
    return buf;
}

class RecShader : public zavFakeRHIShader {
public:
    RecShader(zavLinkList<zavResource> &head, const char *name, Log *log) : zavFakeRHIShader(head, name), m_log(log) {}
    bool Bind() override {
        m_log->push_back(std::string("bind ") + Name());
        return false;
    }
    void SetUniformIntByName(const char *n, int v) override {
        m_log->push_back(std::string("int ") + n + " " + std::to_string(v));
    }
    void SetUniformFloatByName(const char *n, float v) override {
        m_log->push_back(std::string("float ") + n + " " + Num(v));
    }
    void SetUniformVec3ByName(const char *n, const zavVec3 &v) override {
        m_log->push_back(std::string("vec3 ") + n + " " + Num(v.x) + " " + Num(v.y) + " " + Num(v.z));
    }
    void SetUniformVec4ByName(const char *n, const zavVec4 &v) override {
        m_log->push_back(std::string("vec4 ") + n + " " + Num(v.x) + " " + Num(v.y) + " " + Num(v.z) + " " + Num(v.w));
    }
    void SetUniformMatrix4ByName(const char *n, const zavMatrix &, bool transpose) override {
        m_log->push_back(std::string("mat4 ") + n + (transpose ? " T" : " N"));
    }
    void SetLinkError(bool failed) { m_bLinkError = failed; }

private:
    Log *m_log;
};
