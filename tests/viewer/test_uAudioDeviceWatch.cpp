// The default-output watch through a fake source of outputs: only a new
// default raises the event.
#include "viewer/uAudioDeviceWatch.h"

#include <gtest/gtest.h>

namespace {
class TFakeDeviceWatcher : public TAudioDevicesWatcher
{
public:
    TFakeDeviceWatcher() : TAudioDevicesWatcher(nullptr, false) {}
    QByteArray Default;
    void Change(const QByteArray &newDefault)
    {
        Default = newDefault;
        OutputsChanged();
    }

protected:
    QByteArray DefaultOutputId() const override { return Default; }
};
} // namespace

TEST(AudioDeviceWatch, RaisesOnlyWhenTheDefaultOutputChanges)
{
    TFakeDeviceWatcher watch;
    int raised = 0;
    QObject::connect(&watch, &TAudioDevicesWatcher::OnDefaultChanged, [&] { ++raised; });
    const struct
    {
        const char *Default; // after an outputs-changed notice
        int Raised;           // events so far
    } steps[] = {
        {"speakers", 0},  // the first look only learns the default
        {"speakers", 0},  // a device added or removed, same default
        {"headset", 1},   // a new default
        {"headset", 1},
        {"", 2},          // the last output gone
        {"speakers", 3},
    };
    for (const auto &step : steps) {
        watch.Change(step.Default);
        EXPECT_EQ(raised, step.Raised) << step.Default;
    }
}
