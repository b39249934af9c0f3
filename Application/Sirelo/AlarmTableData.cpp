// The two alarm tables (format alarmStates): the full configuration and the reduced one.
#include "AlarmTables.h"

namespace sirelo {

// Every unit's alarms are On here except those of Vantor TRESK and Vantor NUBO, which are Off in
// this table too. An alarm lists one alarmSb per sub-block it applies to, so 4x2M names ten id and
// sub-block pairs: 66 and 113 on 1 to 4, and 185 on 100 and 102. The same id can sit on other
// sub-blocks in another unit: 113 is on 16 to 63 in ORVU 19. The XML declaration must directly
// follow the opening parenthesis, as XML allows nothing before it. Added non-ASCII characters must
// be ISO-8859-1 bytes to match the declared encoding.
const char* const kAlarmTableNormal = R"xml(<?xml version="1.0" encoding="ISO-8859-1"?>
<alarmStates name="alarmNormal">
<unit type="Vantor 19" suppressWarnings="P30110.01_B1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="2GBTSORVU" suppressWarnings="P30120.01_C1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="3GBTSORVU" suppressWarnings="P30120.01_C1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="Vantor TRESK" suppressWarnings="">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="Vantor NUBO" suppressWarnings="">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="ORVU 19" suppressWarnings="P30110.01_B1,P30120.01_C1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>64</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Alarm signal is received</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>16</alarmSb>
<alarmSb>17</alarmSb>
<alarmSb>18</alarmSb>
<alarmSb>19</alarmSb>
<alarmSb>20</alarmSb>
<alarmSb>21</alarmSb>
<alarmSb>22</alarmSb>
<alarmSb>23</alarmSb>
<alarmSb>24</alarmSb>
<alarmSb>25</alarmSb>
<alarmSb>26</alarmSb>
<alarmSb>27</alarmSb>
<alarmSb>28</alarmSb>
<alarmSb>29</alarmSb>
<alarmSb>30</alarmSb>
<alarmSb>31</alarmSb>
<alarmSb>32</alarmSb>
<alarmSb>33</alarmSb>
<alarmSb>34</alarmSb>
<alarmSb>35</alarmSb>
<alarmSb>36</alarmSb>
<alarmSb>37</alarmSb>
<alarmSb>38</alarmSb>
<alarmSb>39</alarmSb>
<alarmSb>40</alarmSb>
<alarmSb>41</alarmSb>
<alarmSb>42</alarmSb>
<alarmSb>43</alarmSb>
<alarmSb>44</alarmSb>
<alarmSb>45</alarmSb>
<alarmSb>46</alarmSb>
<alarmSb>47</alarmSb>
<alarmSb>48</alarmSb>
<alarmSb>49</alarmSb>
<alarmSb>50</alarmSb>
<alarmSb>51</alarmSb>
<alarmSb>52</alarmSb>
<alarmSb>53</alarmSb>
<alarmSb>54</alarmSb>
<alarmSb>55</alarmSb>
<alarmSb>56</alarmSb>
<alarmSb>57</alarmSb>
<alarmSb>58</alarmSb>
<alarmSb>59</alarmSb>
<alarmSb>60</alarmSb>
<alarmSb>61</alarmSb>
<alarmSb>62</alarmSb>
<alarmSb>63</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>99</alarmId>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-3</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>179</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>263</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Statistics reset</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Unavailability</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="TRESK" suppressWarnings="">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>64</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Alarm signal is received</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>16</alarmSb>
<alarmSb>17</alarmSb>
<alarmSb>18</alarmSb>
<alarmSb>19</alarmSb>
<alarmSb>20</alarmSb>
<alarmSb>21</alarmSb>
<alarmSb>22</alarmSb>
<alarmSb>23</alarmSb>
<alarmSb>24</alarmSb>
<alarmSb>25</alarmSb>
<alarmSb>26</alarmSb>
<alarmSb>27</alarmSb>
<alarmSb>28</alarmSb>
<alarmSb>29</alarmSb>
<alarmSb>30</alarmSb>
<alarmSb>31</alarmSb>
<alarmSb>32</alarmSb>
<alarmSb>33</alarmSb>
<alarmSb>34</alarmSb>
<alarmSb>35</alarmSb>
<alarmSb>36</alarmSb>
<alarmSb>37</alarmSb>
<alarmSb>38</alarmSb>
<alarmSb>39</alarmSb>
<alarmSb>40</alarmSb>
<alarmSb>41</alarmSb>
<alarmSb>42</alarmSb>
<alarmSb>43</alarmSb>
<alarmSb>44</alarmSb>
<alarmSb>45</alarmSb>
<alarmSb>46</alarmSb>
<alarmSb>47</alarmSb>
<alarmSb>48</alarmSb>
<alarmSb>49</alarmSb>
<alarmSb>50</alarmSb>
<alarmSb>51</alarmSb>
<alarmSb>52</alarmSb>
<alarmSb>53</alarmSb>
<alarmSb>54</alarmSb>
<alarmSb>55</alarmSb>
<alarmSb>56</alarmSb>
<alarmSb>57</alarmSb>
<alarmSb>58</alarmSb>
<alarmSb>59</alarmSb>
<alarmSb>60</alarmSb>
<alarmSb>61</alarmSb>
<alarmSb>62</alarmSb>
<alarmSb>63</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>99</alarmId>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-3</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>179</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>263</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Statistics reset</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Unavailability</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="Hurn VAMO" suppressWarnings="ALL">
<alarm>
<alarmId>179</alarmId>
<alarmSb>48</alarmSb>
<alarmSb>49</alarmSb>
<alarmSb>50</alarmSb>
<alarmSb>51</alarmSb>
<alarmSb>52</alarmSb>
<alarmSb>53</alarmSb>
<alarmSb>54</alarmSb>
<alarmSb>55</alarmSb>
<alarmSb>56</alarmSb>
<alarmSb>57</alarmSb>
<alarmSb>58</alarmSb>
<alarmSb>59</alarmSb>
<alarmSb>60</alarmSb>
<alarmSb>61</alarmSb>
<alarmSb>62</alarmSb>
<alarmSb>63</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="TV" suppressWarnings="PARENT">
<alarm>
<alarmId>258</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>64</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Alarm signal is received</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>179</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>263</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Statistics reset</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Unavailability</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="4x2M" suppressWarnings="PARENT">
<alarm>
<alarmId>66</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>AIS 2M</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="16x2M" suppressWarnings="PARENT">
<alarm>
<alarmId>66</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmSb>5</alarmSb>
<alarmSb>6</alarmSb>
<alarmSb>7</alarmSb>
<alarmSb>8</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmSb>11</alarmSb>
<alarmSb>12</alarmSb>
<alarmSb>13</alarmSb>
<alarmSb>14</alarmSb>
<alarmSb>15</alarmSb>
<alarmSb>16</alarmSb>
<alarmName>AIS 2M</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmSb>5</alarmSb>
<alarmSb>6</alarmSb>
<alarmSb>7</alarmSb>
<alarmSb>8</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmSb>11</alarmSb>
<alarmSb>12</alarmSb>
<alarmSb>13</alarmSb>
<alarmSb>14</alarmSb>
<alarmSb>15</alarmSb>
<alarmSb>16</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="AUX" suppressWarnings="PARENT">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="TORM" suppressWarnings="PARENT">
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="DAV" suppressWarnings="PARENT">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="ZentriVantor" suppressWarnings="P30310.02_H9,P30320.01_E9,P30330.01_F4">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>On</state>
</alarm>
</unit>
<unit type="PolviVantor" suppressWarnings="">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>On</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>On</state>
</alarm>
</unit>
</alarmStates>
)xml";

// Holds the same units, alarm ids, sub-blocks and suppressWarnings values as kAlarmTableNormal,
// with every state Off. Keep the two in step when adding or removing an alarm: one listed only
// here would be switched off by the reduced configuration, and the full one would have no entry to
// switch it on again. For example, alarm 100 of ORVU 19 is Off here on sub-blocks 1, 2, 9 and 10,
// and On for the same four in the other table. For Vantor TRESK and Vantor NUBO the two tables ask
// for the same states.
const char* const kAlarmTableSuppressed = R"xml(<?xml version="1.0" encoding="ISO-8859-1"?>
<alarmStates name="alarmSuppressed">
<unit type="Vantor 19" suppressWarnings="P30110.01_B1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="2GBTSORVU" suppressWarnings="P30120.01_C1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="3GBTSORVU" suppressWarnings="P30120.01_C1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="Vantor TRESK" suppressWarnings="">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="Vantor NUBO" suppressWarnings="">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmSb>104</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="ORVU 19" suppressWarnings="P30110.01_B1,P30120.01_C1">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>64</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Alarm signal is received</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>16</alarmSb>
<alarmSb>17</alarmSb>
<alarmSb>18</alarmSb>
<alarmSb>19</alarmSb>
<alarmSb>20</alarmSb>
<alarmSb>21</alarmSb>
<alarmSb>22</alarmSb>
<alarmSb>23</alarmSb>
<alarmSb>24</alarmSb>
<alarmSb>25</alarmSb>
<alarmSb>26</alarmSb>
<alarmSb>27</alarmSb>
<alarmSb>28</alarmSb>
<alarmSb>29</alarmSb>
<alarmSb>30</alarmSb>
<alarmSb>31</alarmSb>
<alarmSb>32</alarmSb>
<alarmSb>33</alarmSb>
<alarmSb>34</alarmSb>
<alarmSb>35</alarmSb>
<alarmSb>36</alarmSb>
<alarmSb>37</alarmSb>
<alarmSb>38</alarmSb>
<alarmSb>39</alarmSb>
<alarmSb>40</alarmSb>
<alarmSb>41</alarmSb>
<alarmSb>42</alarmSb>
<alarmSb>43</alarmSb>
<alarmSb>44</alarmSb>
<alarmSb>45</alarmSb>
<alarmSb>46</alarmSb>
<alarmSb>47</alarmSb>
<alarmSb>48</alarmSb>
<alarmSb>49</alarmSb>
<alarmSb>50</alarmSb>
<alarmSb>51</alarmSb>
<alarmSb>52</alarmSb>
<alarmSb>53</alarmSb>
<alarmSb>54</alarmSb>
<alarmSb>55</alarmSb>
<alarmSb>56</alarmSb>
<alarmSb>57</alarmSb>
<alarmSb>58</alarmSb>
<alarmSb>59</alarmSb>
<alarmSb>60</alarmSb>
<alarmSb>61</alarmSb>
<alarmSb>62</alarmSb>
<alarmSb>63</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>99</alarmId>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-3</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>179</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>263</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Statistics reset</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="TRESK" suppressWarnings="">
<alarm>
<alarmId>258</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>64</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Alarm signal is received</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>16</alarmSb>
<alarmSb>17</alarmSb>
<alarmSb>18</alarmSb>
<alarmSb>19</alarmSb>
<alarmSb>20</alarmSb>
<alarmSb>21</alarmSb>
<alarmSb>22</alarmSb>
<alarmSb>23</alarmSb>
<alarmSb>24</alarmSb>
<alarmSb>25</alarmSb>
<alarmSb>26</alarmSb>
<alarmSb>27</alarmSb>
<alarmSb>28</alarmSb>
<alarmSb>29</alarmSb>
<alarmSb>30</alarmSb>
<alarmSb>31</alarmSb>
<alarmSb>32</alarmSb>
<alarmSb>33</alarmSb>
<alarmSb>34</alarmSb>
<alarmSb>35</alarmSb>
<alarmSb>36</alarmSb>
<alarmSb>37</alarmSb>
<alarmSb>38</alarmSb>
<alarmSb>39</alarmSb>
<alarmSb>40</alarmSb>
<alarmSb>41</alarmSb>
<alarmSb>42</alarmSb>
<alarmSb>43</alarmSb>
<alarmSb>44</alarmSb>
<alarmSb>45</alarmSb>
<alarmSb>46</alarmSb>
<alarmSb>47</alarmSb>
<alarmSb>48</alarmSb>
<alarmSb>49</alarmSb>
<alarmSb>50</alarmSb>
<alarmSb>51</alarmSb>
<alarmSb>52</alarmSb>
<alarmSb>53</alarmSb>
<alarmSb>54</alarmSb>
<alarmSb>55</alarmSb>
<alarmSb>56</alarmSb>
<alarmSb>57</alarmSb>
<alarmSb>58</alarmSb>
<alarmSb>59</alarmSb>
<alarmSb>60</alarmSb>
<alarmSb>61</alarmSb>
<alarmSb>62</alarmSb>
<alarmSb>63</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>99</alarmId>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-3</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>179</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>263</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Statistics reset</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="Hurn VAMO" suppressWarnings="ALL">
<alarm>
<alarmId>179</alarmId>
<alarmSb>48</alarmSb>
<alarmSb>49</alarmSb>
<alarmSb>50</alarmSb>
<alarmSb>51</alarmSb>
<alarmSb>52</alarmSb>
<alarmSb>53</alarmSb>
<alarmSb>54</alarmSb>
<alarmSb>55</alarmSb>
<alarmSb>56</alarmSb>
<alarmSb>57</alarmSb>
<alarmSb>58</alarmSb>
<alarmSb>59</alarmSb>
<alarmSb>60</alarmSb>
<alarmSb>61</alarmSb>
<alarmSb>62</alarmSb>
<alarmSb>63</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="TV" suppressWarnings="PARENT">
<alarm>
<alarmId>258</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>15 min G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>256</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>15 min G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>257</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>15 min G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>261</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>24 h G826 BBE threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>259</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>24 h G826 ES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>260</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>24 h G826 SES threshold crossed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>64</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Alarm signal is received</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>100</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Error rate &gt; 1 E-4</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>101</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Error rate &gt; 1 E-5</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>103</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Error rate &gt; 1 E-7</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>179</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Far-end alarm</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>263</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Statistics reset</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>262</alarmId>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Unavailability</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="4x2M" suppressWarnings="PARENT">
<alarm>
<alarmId>66</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>AIS 2M</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="16x2M" suppressWarnings="PARENT">
<alarm>
<alarmId>66</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmSb>5</alarmSb>
<alarmSb>6</alarmSb>
<alarmSb>7</alarmSb>
<alarmSb>8</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmSb>11</alarmSb>
<alarmSb>12</alarmSb>
<alarmSb>13</alarmSb>
<alarmSb>14</alarmSb>
<alarmSb>15</alarmSb>
<alarmSb>16</alarmSb>
<alarmName>AIS 2M</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>113</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>3</alarmSb>
<alarmSb>4</alarmSb>
<alarmSb>5</alarmSb>
<alarmSb>6</alarmSb>
<alarmSb>7</alarmSb>
<alarmSb>8</alarmSb>
<alarmSb>9</alarmSb>
<alarmSb>10</alarmSb>
<alarmSb>11</alarmSb>
<alarmSb>12</alarmSb>
<alarmSb>13</alarmSb>
<alarmSb>14</alarmSb>
<alarmSb>15</alarmSb>
<alarmSb>16</alarmSb>
<alarmName>Buffer overflow (or underflow)</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="AUX" suppressWarnings="PARENT">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="TORM" suppressWarnings="PARENT">
<alarm>
<alarmId>185</alarmId>
<alarmSb>1</alarmSb>
<alarmSb>2</alarmSb>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="DAV" suppressWarnings="PARENT">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="ZentriVantor" suppressWarnings="P30310.02_H9,P30320.01_E9,P30330.01_F4">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>Off</state>
</alarm>
</unit>
<unit type="PolviVantor" suppressWarnings="">
<alarm>
<alarmId>185</alarmId>
<alarmSb>100</alarmSb>
<alarmSb>102</alarmSb>
<alarmName>Connection or settings have changed</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>165</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time lost fault</alarmName>
<state>Off</state>
</alarm>
<alarm>
<alarmId>184</alarmId>
<alarmSb>103</alarmSb>
<alarmName>Real time updated</alarmName>
<state>Off</state>
</alarm>
</unit>
</alarmStates>
)xml";

}  // namespace sirelo
