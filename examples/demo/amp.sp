* sondrx demo design: an RC step, a one-pole amplifier, a diode sweep
vin in 0 pulse 0 1 0
r1 in out rval
c1 out 0 1n
.param rval=1k
.tran 0.1u 20u sweep rval list 1k 2k 4k
.ac dec 10 10 10meg
.dc vin 0 1 0.01
.measure tran trise trig v(out) val=0.1 rise=1 targ v(out) val=0.9 rise=1
.end
