// The custom dictionaries: a new dictionary in the folder the run script set (which holds one
// other), three words added, found by name in another case, a word removed, made active and then
// refused by Delete; the run script compares the file's bytes afterwards (the words, an array of
// BSTR that scripts cannot index, are read by the compiled client).
var app = new ActiveXObject("Talmaris.TalmarisServer");
var spell = app.GeneralOptions.SpellCheckOptions;
checkEqual(spell.Type, 50464000, "SpellCheckOptions.Type");
var dictionaries = spell.CustomDictionaries;
var d = dictionaries.Add("WineDict");
d.AddWord("beta");
d.AddWord("Alpha");
d.AddWord("alpha");
checkEqual(dictionaries.Count, 2, "the new dictionary beside the folder's other one");
checkEqual(dictionaries.Item("winedict").Name, "WineDict", "Item by name in another letter case");
d.RemoveWord("beta");
spell.ActiveCustomDictionary = d;
checkEqual(spell.ActiveCustomDictionary.Name, "WineDict", "the active dictionary read back");
checkThrows(function () { d.Delete(); }, -2147467259, "the active dictionary cannot be deleted");
finish("server_options_dictionaries");
