[playlist]
File1=one.mp3
Title1=One
File2=../up/two.mp3
NumberOfEntries=2
Version=2
