/*
 * Drives a TVop_Player through one fixed order of setters. The example is checked before anything
 * is set, so a start that is refused leaves the player's settings untouched.
 */
#include "play_setup.h"

void StartWholeExample(TVop_Player& player, int32_t example, int32_t baseKey)
{
    // The last index is EventCount - 1, which is -1 for an empty example. StartPlay rules that
    // case out before it calls this.
    player.Start(example, 0, player.EventCount(example) - 1, baseKey);
}

TPlayStart StartPlay(TVop_Player& player, const TPlaySetup& setup)
{
    if (setup.Example < 0 || setup.Example >= player.Examples.Count())
        return TPlayStart::NoExample;
    if (player.EventCount(setup.Example) == 0)
        return TPlayStart::NoEvents;
    player.SetEndless(setup.Endless);
    player.SetFollowTempo(setup.FollowTempo);
    // An explicit tempo in the setup replaces the example's own tempo.
    const int32_t tempo = setup.Tempo ? *setup.Tempo : player.ExampleTempo(setup.Example);
    player.SetTempo(tempo);
    player.SetLoopCount(setup.LoopCount);
    if (setup.Transpose != player.Transpose)
        player.SetTranspose(setup.Transpose);
    StartWholeExample(player, setup.Example);
    return TPlayStart::Started;
}

TPlayStart LoadAndStartPlay(TVop_Player& player, const std::string& fileName, const TPlaySetup& setup)
{
    player.LoadExampleFile(fileName);
    return StartPlay(player, setup);
}
