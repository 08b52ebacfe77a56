' The custom dictionaries: a new dictionary in the folder the run script set (which holds one
' other), three words added, found by name in another case, a word removed, made active and then
' refused by Delete; the run script compares the file's bytes afterwards (the words, an array of
' BSTR that scripts cannot index, are read by the compiled client).
Dim app, spell, dictionaries, d
Set app = CreateObject("Talmaris.TalmarisServer")
Set spell = app.GeneralOptions.SpellCheckOptions
CheckEqual spell.Type, 50464000, "SpellCheckOptions.Type"
Set dictionaries = spell.CustomDictionaries
Set d = dictionaries.Add("WineDict")
d.AddWord "beta"
d.AddWord "Alpha"
d.AddWord "alpha"
CheckEqual dictionaries.Count, 2, "the new dictionary beside the folder's other one"
CheckEqual dictionaries.Item("winedict").Name, "WineDict", "Item by name in another letter case"
d.RemoveWord "beta"
Set spell.ActiveCustomDictionary = d
CheckEqual spell.ActiveCustomDictionary.Name, "WineDict", "the active dictionary read back"
On Error Resume Next
d.Delete
CheckError &H80004005, "the active dictionary cannot be deleted"
On Error GoTo 0
Finish "server_options_dictionaries"
