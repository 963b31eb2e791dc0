// A recording render state for the scene passes' tests: the fake of the
// render resources' tests plus a log of the state calls the passes make, in
// order, as short texts ("cull 0", "depthmask 1", "depthrange 0 0.999992").
//
//   SceneRecordRHI rhi;
//   SceneTrails_Draw(scene, view);
//   EXPECT_TRUE(rhi.calls.empty());
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "renderer/fakeRHI.h"

class SceneRecordRHI : public FakeRHI {
public:
    void SetBlend(bool enable) override {
        FakeRHI::SetBlend(enable);
        Log("blend", enable);
    }
    void SetDepthTest(bool enable) override { Log("depthtest", enable); }
    void SetDepthMask(int enable) override { Log("depthmask", enable); }
    void SetCull(bool enable) override { Log("cull", enable); }
    void SetCullFace(int face) override { Log("cullface", face); }
    void SetBlendFunc(int s, int d) override { Log2("blendfunc", s, d); }
    void SetPolygonMode(int mode) override { Log("polygonmode", mode); }
    void SetDepthRange(float n, float f) override {
        char text[64];
        std::snprintf(text, sizeof(text), "depthrange %g %g", static_cast<double>(n), static_cast<double>(f));
        calls.push_back(text);
    }
    void SetLineWidth(float width) override {
        FakeRHI::SetLineWidth(width);
        char text[64];
        std::snprintf(text, sizeof(text), "linewidth %g", static_cast<double>(width));
        calls.push_back(text);
    }

    // The logged calls that start with prefix.
    std::vector<std::string> Calls(const std::string &prefix) const { return Calls({prefix}); }
    // The logged calls that start with any of the prefixes, in the order made.
    std::vector<std::string> Calls(std::initializer_list<std::string> prefixes) const {
        std::vector<std::string> out;
        for (const std::string &c : calls) {
            for (const std::string &prefix : prefixes) {
                if (c.compare(0, prefix.size(), prefix) == 0) {
                    out.push_back(c);
                    break;
                }
            }
        }
        return out;
    }
    // The last logged call that starts with prefix, or "".
    std::string Last(const std::string &prefix) const {
        const std::vector<std::string> all = Calls(prefix);
        return all.empty() ? std::string() : all.back();
    }

    std::vector<std::string> calls;

private:
    void Log(const char *what, int value) { calls.push_back(std::string(what) + " " + std::to_string(value)); }
    void Log2(const char *what, int a, int b) {
        calls.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b));
    }
};
