// A recording shader program for the scene passes' tests: each bind and
// uniform the pass sets goes to a log, one short text a call ("bind
// progs/sky", "float uAlpha 0.5", "vec3 uOrigin 1 2 3", "mat4 uView N").
//
// A recording shader manager makes one of them per name.
//
//   Log log;
//   RecShaderManager shaders(&log);
//   shaders.Get("progs/sky")->SetLinkError(true);  // as if it failed to link
//   shaders.missing["progs/fxaa"] = 1;             // compiles to null
#pragma once

#include <cstdio>
#include <map>
#include <memory>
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

// One program per name, made at its first compile; names in `missing`
// compile to null. Compiles are logged ("compile progs/sky") when asked.
class RecShaderManager : public zavRHIShaderManager {
public:
    explicit RecShaderManager(Log *log, bool logCompiles = true) : m_log(log), m_bLogCompiles(logCompiles) {}
    void Init() override {}
    void Shutdown() override {}
    zavRHIShader *Compile(const char *name) override {
        if (m_bLogCompiles) {
            m_log->push_back(std::string("compile ") + name);
        }
        if (missing.count(name) != 0) {
            return nullptr;
        }
        auto it = programs.find(name);
        if (it == programs.end()) {
            it = programs.emplace(name, std::make_unique<RecShader>(list, name, m_log)).first;
        }
        return it->second.get();
    }
    void BindDefaultShader() override { m_log->push_back("default"); }
    zavRHIShader *DefaultShader() const override { return nullptr; }
    RecShader *Get(const char *name) { return static_cast<RecShader *>(Compile(name)); }

    zavLinkList<zavResource> list;
    std::map<std::string, std::unique_ptr<RecShader>> programs;
    std::map<std::string, int> missing;

private:
    Log *m_log;
    bool m_bLogCompiles;
};
